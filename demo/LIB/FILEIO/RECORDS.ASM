; RECORDS.BAS: the order records on disk.
; Assembled with: nasm -f obj RECORDS.ASM -o RECORDS.OBJ
segment RECORDS_TEXT public class=CODE
global READORDER
global SAVEORDER
extern OPENDB
extern TRIMALL
extern FMTDATE
extern B$GET
extern B$PUT

READORDER:
  push bp
  mov bp, sp
  call far OPENDB
  call far TRIMALL
  call far FMTDATE
  call far B$GET
  call far B$PUT
  pop bp
  retf
SAVEORDER:
  push bp
  mov bp, sp
  call far OPENDB
  call far TRIMALL
  call far FMTDATE
  call far B$GET
  call far B$PUT
  pop bp
  retf
