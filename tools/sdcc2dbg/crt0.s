; Start-up for a C program on the simulated board, built with sdcc: the stack
; at the top of target RAM, the variables set as C wants them (zeroes, then
; the initial values that sdcc keeps after the code), main called, and on its
; return the break instruction RST 38h, which stops the program on the
; debugger's break vector.
;
; Link this file first, so that `start` is the first byte of the code area:
;   sdasz80 -g -o crt0.rel crt0.s
;   sdcc -mz80 --debug --no-std-crt0 --code-loc 0x200 --data-loc 0x9100 \
;        -o prog.ihx crt0.rel main.rel ...

	.module	crt0
	.globl	_main
	.globl	s__DATA, l__DATA, s__INITIALIZED, s__INITIALIZER, l__INITIALIZER

	.area	_CODE
start::
	ld	sp, #0xFF00		; the stack grows down from FF00h in target RAM
	; variables without an initial value start as zeroes
	ld	bc, #l__DATA
	ld	hl, #s__DATA
	call	clear
	; variables with one get it from the copy after the code
	ld	bc, #l__INITIALIZER
	ld	a, b
	or	a, c
	jr	z, initialised
	ld	de, #s__INITIALIZED
	ld	hl, #s__INITIALIZER
	ldir
initialised:
	call	gsinit			; what the compiler runs before main
	call	_main
stop::
	rst	0x38			; the configured software break

; BC bytes from HL on become zero.
clear:
	ld	a, b
	or	a, c
	ret	z
	ld	(hl), #0
	inc	hl
	dec	bc
	jr	clear

	; code and constants from --code-loc on, variables from --data-loc on
	.area	_INITIALIZER
	.area	_HOME
	.area	_GSINIT
gsinit::
	.area	_GSFINAL
	ret
	.area	_DATA
	.area	_INITIALIZED
	.area	_BSEG
	.area	_BSS
	.area	_HEAP
