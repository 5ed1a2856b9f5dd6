// Login records and the store of configured server systems.
#pragma once

// Once when the login library starts (repeated calls do no harm).
void InitKXInfoStructs();
