; WRITE.BAS: lines to the printer or a file.
; Assembled with: nasm -f obj WRITE.ASM -o WRITE.OBJ
segment WRITE_TEXT public class=CODE
global WRITELINE
extern B$PRNT

WRITELINE:
  push bp
  mov bp, sp
  call far B$PRNT
  pop bp
  retf
