; FORMAT.BAS: money and date formats.
; Assembled with: nasm -f obj FORMAT.ASM -o FORMAT.OBJ
segment FORMAT_TEXT public class=CODE
global FMTMONEY
global FMTDATE
extern PADLEFT
extern B$FMTS

FMTMONEY:
  push bp
  mov bp, sp
  call far PADLEFT
  call far B$FMTS
  pop bp
  retf
FMTDATE:
  push bp
  mov bp, sp
  call far PADLEFT
  call far B$FMTS
  pop bp
  retf
