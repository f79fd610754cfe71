#include "engine/anneal.h"

#include <gtest/gtest.h>
