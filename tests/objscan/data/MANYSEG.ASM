; 130 segments, so that segment indexes above 127 take two bytes in the
; PUBDEF records. Assembled with: nasm -f obj MANYSEG.ASM -o MANYSEG.OBJ
%assign i 1
%rep 130
segment s %+ i public class=DATA
  db i
%assign i i+1
%endrep

segment s1
global First
First: db 0

segment s130
global Last
extern FarData
Last:
  dw FarData
