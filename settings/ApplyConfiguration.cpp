#include "settings/ApplyConfiguration.h"

#include "engine/EngineTypes.h"
#include "engine/ServerEngine.h"
#include "settings/ConfigurationCheck.h"

#include <memory>

void ApplyConfiguration(CServerEngine& engine, const CAppSettings& settings)
{
    auto pConfiguration = std::make_shared<SConfiguration>(CheckConfiguration(settings));
    for (const SConfigurationProblem& problem : pConfiguration->m_Problems)
        engine.Trace(TRACE_ERROR, "%s: %s", problem.m_strSettings.c_str(), problem.m_strText.c_str());
    engine.SetExtensionConfig(std::move(pConfiguration));
}
