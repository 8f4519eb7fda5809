/*
 * Asks Win32 whether a byte leads an ANSI double-byte character.
 */
#include "common/ansi_lead_byte.h"
#include <windows.h>

bool IsAnsiLeadByte(unsigned char byte)
{
    return IsDBCSLeadByte(byte) != FALSE;
}
