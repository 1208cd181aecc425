# The question a server's restore puts before it takes the database.
okv_add_db_test(tst_restore_question tst_restore_question.cpp)
target_link_libraries(tst_restore_question PRIVATE oskavel_admin)
