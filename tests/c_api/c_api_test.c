#include "kivra.h"
int main(void) { return 0; }
