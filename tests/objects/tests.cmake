# Checks of the Windows builds' object code: what the compiler made of the SIMD
# forms, where the source alone cannot tell.
foreach(check avx2_stack_moves mmx_copy_registers)
  add_test(NAME objects.${check}_test
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/${check}_test.sh ${CMAKE_OBJDUMP} $<TARGET_OBJECTS:vk_convert>
           COMMAND_EXPAND_LISTS)
endforeach()
