# Tests only a 64-bit build can run: both modules of one system side by side.
# VK_WIN32_MODULE_FILE is the 32-bit module from the win32 build.
set(VK_WIN32_MODULE_FILE "${CMAKE_SOURCE_DIR}/build/win32/module/VelKestravindlor.ax"
    CACHE FILEPATH "The 32-bit VelKestravindlor.ax to register beside this build's module")
vk_add_tests(win64 advapi32)
target_include_directories(side_by_side_registration_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../win32)
add_dependencies(side_by_side_registration_test VelKestravindlor)
target_compile_definitions(side_by_side_registration_test PRIVATE VK_MODULE_FILE="$<TARGET_FILE:VelKestravindlor>"
                                                                   VK_WIN32_MODULE_FILE="${VK_WIN32_MODULE_FILE}")
set_tests_properties(win64.side_by_side_registration_test PROPERTIES RESOURCE_LOCK vk_module_registration)
