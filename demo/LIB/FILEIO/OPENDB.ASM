; OPENDB.BAS: opening and closing the order file. It calls
; FILEEXISTS, which no module of this drive defines.
; Assembled with: nasm -f obj OPENDB.ASM -o OPENDB.OBJ
segment OPENDB_TEXT public class=CODE
global OPENDB
global CLOSEDB
extern FILEEXISTS
extern B$OPEN
extern B$CLOS

OPENDB:
  push bp
  mov bp, sp
  call far FILEEXISTS
  call far B$OPEN
  call far B$CLOS
  pop bp
  retf
CLOSEDB:
  push bp
  mov bp, sp
  call far FILEEXISTS
  call far B$OPEN
  call far B$CLOS
  pop bp
  retf
