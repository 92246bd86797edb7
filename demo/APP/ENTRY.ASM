; ENTRY.BAS: the order entry screen.
; Assembled with: nasm -f obj ENTRY.ASM -o ENTRY.OBJ
segment ENTRY_TEXT public class=CODE
global SHOWORDER
global EDITFIELD
extern DRAWBOX
extern PADRIGHT
extern GETKEY
extern SAVEORDER
extern FMTMONEY
extern B$SASS

SHOWORDER:
  push bp
  mov bp, sp
  call far DRAWBOX
  call far PADRIGHT
  call far GETKEY
  call far SAVEORDER
  call far FMTMONEY
  call far B$SASS
  pop bp
  retf
EDITFIELD:
  push bp
  mov bp, sp
  call far DRAWBOX
  call far PADRIGHT
  call far GETKEY
  call far SAVEORDER
  call far FMTMONEY
  call far B$SASS
  pop bp
  retf
