; ORDERS.BAS, the main module: the menu loop of the order-entry program.
; Assembled with: nasm -f obj ORDERS.ASM -o ORDERS.OBJ
segment ORDERS_TEXT public class=CODE
global ORDERSMAIN
extern MENUBOX
extern SHOWORDER
extern PRINTREPORT
extern READORDER
extern B$CENP
extern B$ENRA

ORDERSMAIN:
  push bp
  mov bp, sp
  call far MENUBOX
  call far SHOWORDER
  call far PRINTREPORT
  call far READORDER
  call far B$CENP
  call far B$ENRA
  pop bp
  retf
