// The Win32 headers as every view includes them: wide APIs, no min/max macros, and without the
// OS's WriteProfileString macro, which would rename our own settings function.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: commctrl.h and shellapi.h need its types.
#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <shlobj.h>

#ifdef WriteProfileString
#undef WriteProfileString
#endif
