; CAT.COM: copies standard input to standard output (nasm -f bin -o CAT.COM cat.asm)
org 100h
again:
  mov ah, 3Fh
  xor bx, bx
  mov cx, 1
  mov dx, buf
  int 21h
  jc done
  or ax, ax
  jz done
  mov ah, 40h
  mov bx, 1
  mov cx, 1
  mov dx, buf
  int 21h
  jmp again
done:
  mov ax, 4C00h
  int 21h
buf: db 0
