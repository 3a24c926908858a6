// Cell is a plain value type; its operations are inline in the header.
#include "cell.h"
