; Start-up of the banked demo on the HD64180 board: the MMU set up first
; (common area 0 0000h-9FFFh, no bank area, common area 1 from A000h: the
; window the banks are switched into through CBR, 0 so far), the stack at the
; top of common area 0, the variables cleared, main called, and on its return
; the break instruction RST 38h.
;
;   sdasz80 -g -o crt0.rel crt0.s

	.module	crt0
	.hd64
	.globl	_main
	.globl	s__DATA, l__DATA

CBAR	= 0x3A			; common/bank area register
BBR	= 0x39			; bank base register
CBR	= 0x38			; common base register

	.area	_CODE
start::
	ld	a, #0xAA		; common area 1 and the (empty) bank area from A000h
	out0	(CBAR), a
	xor	a, a
	out0	(BBR), a
	out0	(CBR), a
	ld	sp, #0xA000		; the stack grows down from A000h, below the window
	ld	bc, #l__DATA
	ld	hl, #s__DATA
	call	clear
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
