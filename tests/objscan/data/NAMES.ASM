; PUBLIC and EXTERN names as NASM writes them into PUBDEF and EXTDEF records.
; Assembled with: nasm -f obj NAMES.ASM -o NAMES.OBJ
; Only referenced externs are written; PRINTIT is also public (as PrintIt) and
; HELPER repeats Helper, so both differ only in case.
segment code public class=CODE
global PrintIt
global Count
global MySub
global ABSVAL
extern Helper
extern HELPER
extern DOS$CALL
extern PRINTIT
extern Other

ABSVAL equ 1234h

PrintIt:
  call far Helper
  call far HELPER
  call far DOS$CALL
  call far PRINTIT
  call far Other
  ret
MySub:
  ret
Count: dw 0
