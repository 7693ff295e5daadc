// This HTTP header reaches up into the connections above it.
#pragma once
#include "host/net/connection.h"
