#include "EditParamStore.h"

#include <QHash>

namespace {

QHash<int, QVariant>& store()
{
    // Made on first use; the initialisation of a function-local static is
    // thread-safe.
    static QHash<int, QVariant> values;
    return values;
}

} // namespace

QVariant EditParamStore::value(int key)
{
    return store().value(key);
}

void EditParamStore::setValue(int key, const QVariant& value)
{
    store().insert(key, value);
}
