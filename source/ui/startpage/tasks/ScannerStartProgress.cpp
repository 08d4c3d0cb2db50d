#include "ScannerStartProgress.h"

#include <QRandomGenerator>

ScannerStartProgress::ScannerStartProgress(std::function<int()> step)
    : m_step(std::move(step))
{
    if (!m_step) {
        // A 32-bit draw times 8, upper half of the product: 0..7.
        m_step = []() { return static_cast<int>(QRandomGenerator::global()->bounded(8u)); };
    }
}

int ScannerStartProgress::advance()
{
    int current = m_value.load();
    for (;;) {
        int next = 0;
        if (current < 90) {
            next = current + m_step();
        } else if (current != 100) {
            next = 98;
        } else {
            return 100;
        }
        // A 100 stored by the worker meanwhile is never replaced.
        if (m_value.compare_exchange_weak(current, next)) {
            return next;
        }
    }
}
