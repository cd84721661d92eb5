/*
 * Returns at once, as this platform has no windows to brand.
 */
#include "desktop/branding.h"

void brandWindowsLoop() {}
