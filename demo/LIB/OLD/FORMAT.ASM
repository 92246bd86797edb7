; FORMAT.BAS, an older version: money format only. Its name is
; also in \LIB\STRINGS, so tagging both asks which one to keep.
; Assembled with: nasm -f obj FORMAT.ASM -o FORMAT.OBJ
segment FORMAT_TEXT public class=CODE
global FMTMONEY
extern PADLEFT

FMTMONEY:
  push bp
  mov bp, sp
  call far PADLEFT
  pop bp
  retf
