; TRIM.BAS: trimming of blanks and control characters.
; Assembled with: nasm -f obj TRIM.ASM -o TRIM.OBJ
segment TRIM_TEXT public class=CODE
global TRIMALL
extern B$LTRM
extern B$RTRM

TRIMALL:
  push bp
  mov bp, sp
  call far B$LTRM
  call far B$RTRM
  pop bp
  retf
