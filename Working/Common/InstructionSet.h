#ifndef TESSEL_COMMON_INSTRUCTIONSET_H
#define TESSEL_COMMON_INSTRUCTIONSET_H

// The instruction sets the vector kernels are compiled for; the kernels'
// table picks one at run time. Here, below the kernels and the model, so
// that the winner search's interface (TWinnerSearch::TIsa) names the same
// ones without the kernels' private headers.
enum class TInstructionSet { Generic, Avx2, Avx512 };

#endif
