/* The display pipe as both ends speak it: a client (pairview) draws
 * through a host display process (pairhost) that owns the window.  Here
 * are the field encodings, the code of every message with the layout of
 * the fields that follow it, and the key and modifier codes of key events.
 *
 * Fields:
 *   byte    1 byte, 0..255
 *   int     4 bytes, two's complement, least significant first
 *   string  the text, one line feed, then blanks up to the next multiple
 *           of 8 counted from the string's first byte; a sender sends each
 *           line feed of its text as a blank, a receiver ends the text at
 *           the first line feed or carriage return and skips the rest of
 *           that block
 * A message is its code byte and its fields, with nothing between them and
 * no length: each end knows the layout from the code.  A layout is written
 * one letter per field: b byte, i int, s string.
 */
#ifndef WIRE_H
#define WIRE_H

#include <stddef.h>

enum {
	WIRE_INT_SIZE = 4,
	WIRE_STR_BLOCK = 8,	/* a string's size is a multiple of this */
	WIRE_STR_END = '\n',	/* the terminator a sender writes */
	WIRE_STR_CR = '\r',	/* also ends a received text */
	WIRE_STR_PAD = ' ',
	WIRE_MAX_NUMS = 6,	/* bytes and ints in one message at most */
};

/* host to client: the start-up header, then events */
enum {
	HEADER_PLAIN = 0,	/* one byte */
	HEADER_LONG = 1,	/* this byte, then one more */

	EV_LABEL = 2,		/* x, y, the label of what lies under a click */
	EV_KEY = 3,		/* key code, modifier state */
	EV_CLICK = 4,		/* x, y in view units, button */
	EV_NOTE = 5,		/* sub, and for NOTE_TEXT subs more fields */
	EV_REDRAW = 6,		/* the window was exposed or resized */

	NOTE_TEXT_FIRST = 3,	/* subs 3 and 4 of EV_NOTE carry a string */
	NOTE_TEXT_LAST = 4,	/* and two ints */
};

/* client to host: drawing commands */
enum {
	CMD_IMAGE = 1,		/* name, 0, 0: the image the next copies come
				 * from, a file or the host's marker "mark:N" */
	CMD_COPY = 2,		/* source x, y, width, height, destination x, y,
				 * label: a rectangle of the image into the view */
	CMD_MARK = 3,		/* one of the MARK_ values below */
	CMD_COLOUR = 4,		/* 0, colour 0xAARRGGBB: the background */
	CMD_PRESENT = 5,	/* show the frame */
	CMD_RESET = 6,		/* start-up settings, meant for the host */
	CMD_OPTION = 7,		/* value */
	CMD_MARKER = 13,	/* 1, 0: after CMD_IMAGE has named a marker */

	COLOUR_BACKGROUND = 0,	/* the first field of CMD_COLOUR */

	MARK_BEGIN = 0,		/* the first command of a frame */
	MARK_END = 1,		/* the last command of a frame, before present */
	MARK_GLYPH = 8,		/* the copy before was a digit glyph */
	MARK_MARKER = 9,	/* the copy before was a marker */
};

/* key events carry SDL2's key codes and modifier state */
enum {
	KEY_CHAR = 0xff,	/* mask: the character of a key code */
	KEY_F1 = 0x4000003a,
	MOD_LALT = 0x0100,	/* left Alt held */
	MOD_NUM = 0x1000,	/* NumLock on */
};

/* the layout of the fields after an event code or a command code; null
 * for a code that is none */
static inline const char *
event_fields(int code)
{
	switch (code) {
	case EV_LABEL:
		return "iis";
	case EV_KEY:
		return "ii";
	case EV_CLICK:
		return "iib";
	case EV_NOTE:
		return "b";
	case EV_REDRAW:
		return "";
	}
	return NULL;
}

/* the fields that follow the sub byte of EV_NOTE */
static inline const char *
note_fields(int sub)
{
	return sub >= NOTE_TEXT_FIRST && sub <= NOTE_TEXT_LAST ? "sii" : "";
}

static inline const char *
command_fields(int code)
{
	switch (code) {
	case CMD_IMAGE:
		return "sii";
	case CMD_COPY:
		return "iiiiiis";
	case CMD_MARK:
		return "b";
	case CMD_COLOUR:
		return "bi";
	case CMD_PRESENT:
	case CMD_RESET:
		return "";
	case CMD_OPTION:
		return "b";
	case CMD_MARKER:
		return "bi";
	}
	return NULL;
}

/* how one end writes the three field types */
typedef struct {
	void (*byte)(int v);	/* the low 8 bits of v */
	void (*num)(int v);	/* an int */
	void (*str)(const char *s);
} WireWriter;

/* One message: the code byte, then the fields the layout names, the bytes
 * and ints taken from v in order and the string s. */
static inline void
wire_send(const WireWriter *w, int code, const char *layout, const int *v,
    const char *s)
{
	w->byte(code);
	for (; *layout; layout++) {
		if (*layout == 'b')
			w->byte(*v++);
		else if (*layout == 'i')
			w->num(*v++);
		else
			w->str(s);
	}
}

#endif
