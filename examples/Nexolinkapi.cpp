/*
 * Fills the function pointers from the loaded library and notes which families are whole. Load
 * opens the library first, then Bind looks up one name at a time and collects those not found in
 * missing_. A host calls Load, then asks for the family it needs before it calls through that
 * family's pointers.
 */
#include "Nexolinkapi.h"

// The pointer's own type, deduced from the member, is the cast's target, so a name must be paired
// with its own member.
template <typename Function> bool TNexolinkApi::Bind(Function& function, const char* name) {
    function = reinterpret_cast<Function>(library_.Symbol(name));
    if (function == nullptr) {
        missing_.emplace_back(name);
        return false;
    }
    return true;
}

bool TNexolinkApi::Load(const std::string& path) {
    // Keeps a repeated Load from listing names of an earlier one.
    missing_.clear();
    if (!library_.Open(path.empty() ? TDynLib::PlatformName("Nexolink", NX_LIBRARY_MAJOR) : path)) {
        server_ = client_ = saver_ = false;
        return false;
    }
    // Every name is looked up (no short-circuit), so that Missing() names all of them.
    server_ = Bind(SC_CreateConnector, "SC_CreateConnector") & Bind(SC_OpenConnector, "SC_OpenConnector") &
              Bind(SC_SendDataWithBlocking, "SC_SendDataWithBlocking") &
              Bind(SC_SendDataWithoutBlocking, "SC_SendDataWithoutBlocking") &
              Bind(SC_SynchronizeR, "SC_SynchronizeR") & Bind(SC_CloseConnector, "SC_CloseConnector") &
              Bind(SC_ClientStart, "SC_ClientStart") & Bind(SC_ClientStop, "SC_ClientStop") &
              Bind(SC_ClientClose, "SC_ClientClose") & Bind(SC_GetClientCount, "SC_GetClientCount") &
              Bind(SC_GetActiveClientCount, "SC_GetActiveClientCount");
    // One absent name makes the whole family false, though the pointers found stay set. The
    // operands of & have no fixed order, so neither have a family's names in missing_.
    client_ = Bind(CC_CreateConnector, "CC_CreateConnector") & Bind(CC_OpenConnector, "CC_OpenConnector") &
              Bind(CC_SendRequest, "CC_SendRequest") & Bind(CC_Synchronize, "CC_Synchronize") &
              Bind(CC_CloseConnector, "CC_CloseConnector");
    saver_ = Bind(DS_CreateDSaver, "DS_CreateDSaver") & Bind(DS_CreateChannel, "DS_CreateChannel") &
             Bind(DS_StartZapis, "DS_StartZapis") & Bind(DS_SaveToFile, "DS_SaveToFile") &
             Bind(DS_PriostZapis, "DS_PriostZapis") & Bind(DS_ProdolZapis, "DS_ProdolZapis") &
             Bind(DS_StopZapis, "DS_StopZapis") & Bind(DS_UstSobOperator, "DS_UstSobOperator") &
             Bind(DS_Close, "DS_Close");
    // Looked up without Bind, so its absence changes no flag and is not listed in missing_;
    // callers test the pointer for null.
    NX_CheckSynchronize =
        reinterpret_cast<decltype(NX_CheckSynchronize)>(library_.Symbol("NX_CheckSynchronize"));
    return true;
}
