# Windows-only tests: the COM classes in real DirectShow graphs under Wine, and
# the built module through LoadLibrary and COM.
vk_add_tests(win32 vk_filter vk_base ole32 oleaut32 uuid strmiids advapi32 version)
# The test source filter and the guarded allocator in tests/support are built on our base classes.
target_link_libraries(vk_test_support PUBLIC vk_base)

# The module tests reach the built VelKestravindlor.ax only through LoadLibrary,
# COM and the programs that users run. They share the registry of the test prefix,
# so they never run at the same time.
file(GLOB vk_module_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/module_*_test.cpp)
foreach(source ${vk_module_tests})
  get_filename_component(name ${source} NAME_WE)
  add_dependencies(${name} VelKestravindlor framegrab)
  target_compile_definitions(${name} PRIVATE VK_MODULE_FILE="$<TARGET_FILE:VelKestravindlor>"
                                             VK_FRAMEGRAB_FILE="$<TARGET_FILE:framegrab>")
  set_tests_properties(win32.${name} PROPERTIES RESOURCE_LOCK vk_module_registration)
endforeach()

# Compressed files made with ffmpeg before the tests that play them through the
# system's decoders, and ffmpeg's own decode of each.
set(vk_decoded_files_dir ${CMAKE_BINARY_DIR}/decoded_files)
add_test(NAME win32.decoded_files COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/decoded_files.sh ${vk_decoded_files_dir})
set_tests_properties(win32.decoded_files PROPERTIES FIXTURES_SETUP vk_decoded_files)
foreach(name decoded_file_test module_framegrab_test)
  target_compile_definitions(${name} PRIVATE VK_DECODED_FILES_DIR="${vk_decoded_files_dir}")
  set_tests_properties(win32.${name} PROPERTIES FIXTURES_REQUIRED vk_decoded_files)
endforeach()

# framegrab's own pieces that have tests of their own.
target_sources(framegrab_visible_picture_test PRIVATE ${CMAKE_SOURCE_DIR}/examples/framegrab/visible_picture.cpp)
target_include_directories(framegrab_visible_picture_test PRIVATE ${CMAKE_SOURCE_DIR}/examples/framegrab)
