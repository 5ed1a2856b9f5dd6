// Resource ids of the login library.
#pragma once

#define IDS_DATA_KEY 1
