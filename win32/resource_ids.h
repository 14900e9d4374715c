// Numbers of the window's resources, controls and commands; shared by resources.rc and the views.
#pragma once

// Dialog templates.
#define IDD_ABOUTBOX 100
#define IDD_MAIN 102
#define IDD_CONNECT 137
#define IDD_CHANNEL_SET 140
#define IDD_PLAY_TEST 141
#define IDD_HELP 144
#define IDC_HELP_TEXT 1160  // 说明's text
#define IDD_DOWNLOAD_MODE 148
#define IDD_DEVICE_SET 151
#define IDD_DOWNLOAD_DONE 152
#define IDD_FACTORY 160
#define IDD_RECORD 161
#define IDD_MODULE_CONTENTS 162
#define IDD_CONVERT 163
#define IDD_NEW_JOB 170
#define IDD_BENCH_ENTRY 171

// Pictures, menu, texts.
#define IDR_MAINFRAME 128
#define IDR_MAIN_MENU 132
#define IDB_TOOLBAR 133
#define IDB_TOOLBAR_GREY 147
#define IDS_ABOUTBOX 101

// Main window controls.
#define IDC_RECORDING_LIST 1000
#define IDC_PATH 1014
#define IDC_STATUS 1015
#define IDC_COUNTER 1017
#define IDC_HANDSHAKE 1038
#define IDC_RESET_COUNTER 1040
#define IDC_CAPACITY_LINE 1050  // the folder's plan, under the list

// 连接设备 controls.
#define IDC_PORT_LIST 1002
#define IDC_NO_HANDSHAKE 1004
#define IDC_CONNECT_OK 1007
#define IDC_CONNECT_CANCEL 1008
#define IDC_MODEL_LIST 1009
#define IDC_LOW_SPEED 1026

// 设置 controls.
#define IDC_SET_DEVICE_ID 1001
#define IDC_SET_RATE 1013
#define IDC_SET_PLAY_DONE_REPLY 1014
#define IDC_SET_RS485_PREEMPT 1015
#define IDC_SET_RS485_REPLY 1016
#define IDC_SET_RELAY_MODE 1017
#define IDC_SET_WRITE 1036
#define IDC_SET_READ 1062

// 放音测试 controls.
#define IDC_PLAY_SEGMENT 1001
#define IDC_PLAY_SENT 1002
#define IDC_PLAY_RECEIVED 1003
#define IDC_PLAY_START 1016
#define IDC_PLAY_CLOSE 1017
#define IDC_PLAY_ANSWER_MARK 1018  // a short answer or one whose CRC does not match

// 分路设置 controls; each channel's lists and box are in kChannelControls (settings_dlg.cpp).
#define IDC_CHANNEL_DEVICE_ID 1002
#define IDC_CHANNEL_RATE 1058
#define IDC_CHANNEL_READ 1060
#define IDC_CHANNEL_WRITE 1061

// 录音下载 (the mode prompt) and 下载完成 controls.
#define IDC_FULL_SPEED 1019
#define IDC_PLAY_DOWNLOAD 1020
#define IDC_VERIFY_FULL 1021
#define IDC_VERIFY_QUICK 1022
#define IDC_VERIFY_OFF 1023
#define IDC_DONE_CONTINUE 1037
#define IDC_DONE_FINISH 1038
#define IDC_DONE_COUNT 1039
#define IDC_DONE_HEADLINE 1040
#define IDC_DONE_CHECKED 1041
#define IDC_DONE_ADVICE 1042

// 多路下载 controls (each row's are made at run time).
#define IDC_FACTORY_ADD 1100
#define IDC_FACTORY_START 1101
#define IDC_FACTORY_STOP 1102

// 生产记录 controls.
#define IDC_RECORD_OUTCOME 1110
#define IDC_RECORD_PORT 1111
#define IDC_RECORD_BATCH 1112
#define IDC_RECORD_OPERATOR 1113
#define IDC_RECORD_QUERY 1114
#define IDC_RECORD_LIST 1115
#define IDC_RECORD_FOOTER 1116
#define IDC_RECORD_YIELD_NOTE 1117
#define IDC_RECORD_MORE 1118
#define IDC_RECORD_CLOSE 1119
#define IDC_RECORD_EXPORT_FORM 1180
#define IDC_RECORD_EXPORT 1181
#define IDC_RECORD_REPORT 1182
#define IDC_RECORD_BY_DATE 1183
#define IDC_RECORD_FROM 1184
#define IDC_RECORD_TO 1185
#define IDC_RECORD_PERIOD 1186

// The bench's row in the main window and 批次设置.
#define IDC_BENCH_OPERATOR 1200
#define IDC_BENCH_BATCH 1201
#define IDC_BENCH_TARGET 1202
#define IDC_BENCH_STATUS 1203
#define IDC_BENCH_ENTRY 32820  // a command number: pellrun.exe --command 32820 opens 批次设置
#define IDC_BENCH_SERIAL_LABEL 1205
#define IDC_BENCH_SERIAL 1206

// 模块内容 controls.
#define IDC_CONTENTS_LIST 1120
#define IDC_CONTENTS_PROGRESS 1121
#define IDC_CONTENTS_STATUS 1122
#define IDC_CONTENTS_PLAY 1123
#define IDC_CONTENTS_COMPARE 1124
#define IDC_CONTENTS_STOP 1125
#define IDC_CONTENTS_CLOSE 1126
#define IDC_CONTENTS_EXPORT 1127
#define IDC_CONTENTS_PREVIEW 1128

// 转换格式 controls.
#define IDC_CONVERT_TARGET 1130
#define IDC_CONVERT_FORMAT 1131
#define IDC_CONVERT_NORMALIZE 1132
#define IDC_CONVERT_CURRENT 1133
#define IDC_CONVERT_PROGRESS 1134
#define IDC_CONVERT_RESULTS 1135
#define IDC_CONVERT_ADD 1136
#define IDC_CONVERT_START 1137
#define IDC_CONVERT_CLOSE 1138

// 新建作业 controls.
#define IDC_JOB_NAME 1150
#define IDC_JOB_IDS 1151
#define IDC_JOB_SETTINGS 1152

// Commands of menu 132 and the toolbar.
#define ID_DEVICE_CONNECT 32771
#define ID_DEVICE_SET 32773
#define ID_CHANNEL_SET 32774
#define ID_OPEN_FOLDER 32779
#define ID_INSTRUCTIONS 32780
#define ID_ABOUT 32781
#define ID_DOWNLOAD 32782
#define ID_DOWNLOAD_STOP 32783
#define ID_PLAY_TEST 32784
#define ID_EXIT 32788
#define ID_FACTORY_DOWNLOAD 32789
#define ID_MODULE_CONTENTS 32790
#define ID_PRODUCTION_RECORD 32791
#define ID_TRACE_TO_FILE 32792
#define ID_CONVERT 32810  // 任务 → 转换格式… (main_dlg_convert.cpp)
#define ID_OPEN_JOB 32811  // 文件 → 打开作业… (main_dlg_job.cpp)
#define ID_NEW_JOB 32812
#define ID_CLOSE_JOB 32813

// The system menu's About item.
#define IDM_ABOUTBOX 0x0010
