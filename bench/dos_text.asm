; DOS text in mode 13h: sets the mode, draws a picture with no black pixel, writes text through DOS
; (int 21h functions 09h and 02h) and returns to DOS in the graphics mode, so that a screenshot shows
; where DOS's text lands, its colour, and the prompt that COMMAND.COM writes after the program.
; Assembled four ways (nasm -D):
;   PLAIN   one line without a line break at its end, then back to DOS
;   SCROLL  30 lines more: what scrolls and what fills the new lines
;   BREAK   a line break, then what DOS writes when it acts on Ctrl-Break ("^C" and a line break),
;           then the exit a Pascal program's Ctrl-Break handler takes (status 255). DOSBox acts on
;           no Ctrl-Break in a DOS key read, so the program writes DOS's part itself.
;   DARK    PLAIN with every DAC entry black first, as after a fade-out
org 100h
    mov ax, 0013h
    int 10h
%ifdef DARK
    mov dx, 3C8h
    xor al, al
    out dx, al
    inc dx
    mov cx, 768
.black:
    out dx, al
    loop .black
%endif
    ; The picture: pixel (x, y) has colour 32 + (x + y) mod 200.
    mov ax, 0A000h
    mov es, ax
    xor di, di
    xor dx, dx              ; y
.row:
    xor cx, cx              ; x
.pixel:
    mov ax, cx
    add ax, dx
    push dx
    xor dx, dx
    mov bx, 200
    div bx
    mov al, dl
    add al, 32
    pop dx
    stosb
    inc cx
    cmp cx, 320
    jb .pixel
    inc dx
    cmp dx, 200
    jb .row
    ; One line through function 09h, two characters through function 02h.
    mov ah, 09h
    mov dx, hello
    int 21h
    mov ah, 02h
    mov dl, '!'
    int 21h
    mov dl, 'X'
    int 21h
%ifdef SCROLL
    mov ah, 09h
    mov dx, crlf
    int 21h
    mov cx, 30
.line:
    push cx
    mov ah, 09h
    mov dx, numbered
    int 21h
    inc byte [numbered + 6]
    cmp byte [numbered + 6], '9'
    jbe .same
    mov byte [numbered + 6], '0'
    inc byte [numbered + 5]
.same:
    pop cx
    loop .line
%endif
%ifdef BREAK
    mov ah, 09h
    mov dx, crlf
    int 21h
    mov ah, 09h
    mov dx, control_c
    int 21h
    mov ax, 4CFFh
    int 21h
%endif
    mov ax, 4C00h
    int 21h
hello db 'Hello from DOS$'
crlf db 13, 10, '$'
numbered db 'line 01', 13, 10, '$'
control_c db '^C', 13, 10, '$'
