#pragma once
// Every allocation in the process goes through the counting operator new of
// allocation_counter.cpp: read the count before and after the code to measure.
long long allocations_so_far();
