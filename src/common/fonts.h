#pragma once

// Maps the Windows font names that templates and stored texts use to installed fonts with the
// same metrics (Liberation) or a close face.
void MapWindowsFonts();
