; KEYS.BAS: the keyboard.
; Assembled with: nasm -f obj KEYS.ASM -o KEYS.OBJ
segment KEYS_TEXT public class=CODE
global GETKEY
global FLUSHKEYS
extern B$INKY

GETKEY:
  push bp
  mov bp, sp
  call far B$INKY
  pop bp
  retf
FLUSHKEYS:
  push bp
  mov bp, sp
  call far B$INKY
  pop bp
  retf
