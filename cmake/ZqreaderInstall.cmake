include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The public headers need C++17 (std::optional, std::string_view): a host linking the target gets
# it even when it sets no standard, and keeps a later one it sets.
target_compile_features(zqreader INTERFACE cxx_std_17)

install(TARGETS zqreader EXPORT zqreaderTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zqreader DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_BINARY_DIR}/include/zqreader/binout_types.def
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zqreader)
install(EXPORT zqreaderTargets NAMESPACE zqreader::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zqreader)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zqreaderConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zqreaderConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zqreader)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zqreaderConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zqreaderConfig.cmake ${PROJECT_BINARY_DIR}/zqreaderConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zqreader)

# pkg-config users find the same library; the file locates the prefix from where it lies, so that
# an install moved with --prefix stays right.
file(RELATIVE_PATH ZQREADER_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" ZQREADER_PC_TO_PREFIX "${ZQREADER_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zqreader.pc.in ${PROJECT_BINARY_DIR}/zqreader.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zqreader.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
