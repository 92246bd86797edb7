; REPORT.BAS: the printed order report.
; Assembled with: nasm -f obj REPORT.ASM -o REPORT.OBJ
segment REPORT_TEXT public class=CODE
global PRINTREPORT
global PAGEHEAD
extern READORDER
extern PADRIGHT
extern FMTMONEY
extern FMTDATE
extern WRITELINE
extern B$PRNT

PRINTREPORT:
  push bp
  mov bp, sp
  call far READORDER
  call far PADRIGHT
  call far FMTMONEY
  call far FMTDATE
  call far WRITELINE
  call far B$PRNT
  pop bp
  retf
PAGEHEAD:
  push bp
  mov bp, sp
  call far READORDER
  call far PADRIGHT
  call far FMTMONEY
  call far FMTDATE
  call far WRITELINE
  call far B$PRNT
  pop bp
  retf
