# The default abbreviation list: copied into the build's data folder, so the
# program run from the build tree finds it, and installed beside the languages.
set(parlavox_default_list ${CMAKE_CURRENT_LIST_DIR}/Parlavox.Txt)
add_custom_command(
    OUTPUT ${PARLAVOX_BUILD_DATA_DIR}/Parlavox.Txt
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PARLAVOX_BUILD_DATA_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${parlavox_default_list} ${PARLAVOX_BUILD_DATA_DIR}/Parlavox.Txt
    DEPENDS ${parlavox_default_list}
    COMMENT "Copying the default abbreviation list"
    VERBATIM)
add_custom_target(parlavox_default_lists ALL DEPENDS ${PARLAVOX_BUILD_DATA_DIR}/Parlavox.Txt)
install(FILES ${parlavox_default_list} DESTINATION ${PARLAVOX_INSTALL_DATA_DIR})
