// plenzo, the configuration application.
#include "plenzo/app/app.h"

int main(int argc, char** argv) { return plenzo::plenzo_main(argc, argv); }
