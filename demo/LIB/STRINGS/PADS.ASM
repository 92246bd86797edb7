; PADS.BAS: padding and centring of strings.
; Assembled with: nasm -f obj PADS.ASM -o PADS.OBJ
segment PADS_TEXT public class=CODE
global PADRIGHT
global PADLEFT
global CENTER
extern B$SPAC
extern B$LEN

PADRIGHT:
  push bp
  mov bp, sp
  call far B$SPAC
  call far B$LEN
  pop bp
  retf
PADLEFT:
  push bp
  mov bp, sp
  call far B$SPAC
  call far B$LEN
  pop bp
  retf
CENTER:
  push bp
  mov bp, sp
  call far B$SPAC
  call far B$LEN
  pop bp
  retf
