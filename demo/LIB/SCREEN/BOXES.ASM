; BOXES.BAS: framed boxes and the menu box.
; Assembled with: nasm -f obj BOXES.ASM -o BOXES.OBJ
segment BOXES_TEXT public class=CODE
global DRAWBOX
global MENUBOX
extern CENTER
extern GETKEY
extern VIDPOKE

DRAWBOX:
  push bp
  mov bp, sp
  call far CENTER
  call far GETKEY
  call far VIDPOKE
  pop bp
  retf
MENUBOX:
  push bp
  mov bp, sp
  call far CENTER
  call far GETKEY
  call far VIDPOKE
  pop bp
  retf
