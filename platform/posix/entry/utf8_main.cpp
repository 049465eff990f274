// Linux hands the arguments over as the bytes they are: UTF-8 on every desktop.

#include "platform/utf8_main.h"

int main(int argc, char** argv) { return Utf8Main(argc, argv); }
