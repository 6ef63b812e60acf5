#include "pools/PoolBase.h"

#include "pools/PoolDataProvider.h"

namespace mivo
{
PoolBase::PoolBase(MainController* mc, FileHandlerBase* handler)
    : mainController(mc), fileHandler(handler), dataProvider(std::make_unique<DataProvider>(this))
{
}

PoolBase::~PoolBase() = default;

void PoolBase::setDataProvider(DataProvider* newProvider)
{
    if (newProvider != dataProvider.get())
        dataProvider.reset(newProvider);
}
} // namespace mivo
