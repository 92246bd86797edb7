; VIDEO.BAS: direct writes to the text screen.
; Assembled with: nasm -f obj VIDEO.ASM -o VIDEO.OBJ
segment VIDEO_TEXT public class=CODE
global VIDPOKE
global SCROLLUP

VIDPOKE:
  push bp
  mov bp, sp
  pop bp
  retf
SCROLLUP:
  push bp
  mov bp, sp
  pop bp
  retf
