/*
 * Tracks whether a computation is running and interruptible; an interrupt request counts only
 * while both hold, and destruction ends the computation.
 */
#include <maya/MComputation.h>

#include "core/interrupt.h"

MComputation::~MComputation() { endComputation(); }

void MComputation::beginComputation(bool, bool isInterruptable, bool)
{
    running_ = true;
    interruptable_ = isInterruptable;
}

bool MComputation::isInterruptRequested()
{
    return running_ && interruptable_ && kivhost::interruptRequested();
}

void MComputation::endComputation() { running_ = false; }
