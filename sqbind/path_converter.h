// How the io library's file functions see names from scripts: paths in
// CP932 with '\' become system paths, other text becomes UTF-8.
#pragma once
#include "squirrel/squirrel.h"

// An SQSTDPATHCONVERTER: writes the converted text (with its zero) only when
// it fits and returns its length either way, so the library can retry.
SQInteger engine_path_converter(const SQChar* text, SQBool ispath, SQChar* out, SQInteger outsize);
