<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CalibScannerPageCalib</name>
    <message>
        <source>精度检测</source>
        <translation>Precision check</translation>
    </message>
    <message>
        <source>操作示意</source>
        <translation>Demonstration</translation>
    </message>
    <message>
        <source>远景相机</source>
        <translation>Far camera</translation>
    </message>
    <message>
        <source>近景相机</source>
        <translation>Near camera</translation>
    </message>
    <message>
        <source>数据采集成功</source>
        <translation>Data captured</translation>
    </message>
    <message>
        <source>%1姿态标定完成</source>
        <translation>Pose %1 calibrated</translation>
    </message>
    <message>
        <source>检测完成，精度计算中…</source>
        <translation>Capture finished, computing the precision…</translation>
    </message>
    <message>
        <source>标定中，请稍等…</source>
        <translation>Calibrating, please wait…</translation>
    </message>
    <message>
        <source>正在写入结果，请稍等…</source>
        <translation>Writing the result, please wait…</translation>
    </message>
    <message>
        <source>正在结束计算，请稍等…</source>
        <translation>Finishing the computation, please wait…</translation>
    </message>
    <message>
        <source>设备断开连接</source>
        <translation>Device disconnected</translation>
    </message>
    <message>
        <source>点击确定后将退出本次标定，请连接设备后重新进入</source>
        <translation>After OK this calibration ends. Connect the device and open calibration again.</translation>
    </message>
    <message>
        <source>确定2</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>将红色游标移入白色指示位置</source>
        <translation>Move the red cursors into the white marks</translation>
    </message>
    <message>
        <source>请按图中所示形状摆放标定板，扫描仪对准中心十字后将红色游标移入白色指示位置</source>
        <translation>Place the board as shown in the picture, aim the scanner at the centre cross, then move the red cursors into the white marks</translation>
    </message>
    <message>
        <source>请按图上指示形状放置标定板</source>
        <translation>Place the board as shown in the picture</translation>
    </message>
    <message>
        <source>请持稳扫描仪至数据采集完成</source>
        <translation>Hold the scanner still until the capture is complete</translation>
    </message>
    <message>
        <source>将红色圆圈移入白色圆圈中</source>
        <translation>Move the red circle into the white circle</translation>
    </message>
    <message>
        <source>请将五个大圆点移入指示位置</source>
        <translation>Move the five big dots onto their marks</translation>
    </message>
    <message>
        <source>请将扫描仪对准中心十字</source>
        <translation>Aim the scanner at the centre cross</translation>
    </message>
    <message>
        <source>请手持扫描仪垂直对准标定板，上下移动直至屏幕中心出现红色圆圈</source>
        <translation>Hold the scanner square to the board and move it up and down until a red circle shows in the middle of the screen</translation>
    </message>
    <message>
        <source>请让五个大圆点同时出现在相机中</source>
        <translation>Get all five big dots into the camera at once</translation>
    </message>
    <message>
        <source>上移远离板</source>
        <translation>Move up, away from the board</translation>
    </message>
    <message>
        <source>下移靠近板</source>
        <translation>Move down, towards the board</translation>
    </message>
    <message>
        <source>向左倾斜</source>
        <translation>Tilt to the left</translation>
    </message>
    <message>
        <source>向右倾斜</source>
        <translation>Tilt to the right</translation>
    </message>
    <message>
        <source>向前俯</source>
        <translation>Lean forward</translation>
    </message>
    <message>
        <source>向后仰</source>
        <translation>Lean back</translation>
    </message>
    <message>
        <source>向左前方平移</source>
        <translation>Move to the front left</translation>
    </message>
    <message>
        <source>向左后方平移</source>
        <translation>Move to the back left</translation>
    </message>
    <message>
        <source>向左平移</source>
        <translation>Move left</translation>
    </message>
    <message>
        <source>向右前方平移</source>
        <translation>Move to the front right</translation>
    </message>
    <message>
        <source>向右后方平移</source>
        <translation>Move to the back right</translation>
    </message>
    <message>
        <source>向右平移</source>
        <translation>Move right</translation>
    </message>
    <message>
        <source>向前平移</source>
        <translation>Move forward</translation>
    </message>
    <message>
        <source>向后平移</source>
        <translation>Move backward</translation>
    </message>
    <message>
        <source>精度检测不合格</source>
        <translation>Precision check failed</translation>
    </message>
    <message>
        <source>请重新检测扫描仪精度，或手动标定扫描仪精度</source>
        <translation>Check the scanner's precision again, or calibrate it manually</translation>
    </message>
    <message>
        <source>检测误差 %1 %3，合格上限 %2 %3</source>
        <translation>Measured error %1 %3, limit %2 %3</translation>
    </message>
    <message>
        <source>未检测到标定板，请将扫描仪对准标定板</source>
        <translation>No calibration board in view: aim the scanner at the board</translation>
    </message>
    <message>
        <source>未识别到标定板二维码，请将扫描仪对准标定板上的二维码</source>
        <translation>No board QR code read: aim the scanner at the QR code on the board</translation>
    </message>
    <message>
        <source>像素</source>
        <translation>px</translation>
    </message>
    <message>
        <source>毫米</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>开始标定</source>
        <translation>Start calibration</translation>
    </message>
    <message>
        <source>重新检测</source>
        <translation>Check again</translation>
    </message>
    <message>
        <source>相机参数异常</source>
        <translation>Camera parameters abnormal</translation>
    </message>
    <message>
        <source>自动调节RGB曝光超过100次，请重启扫描仪重新进入标定程序。</source>
        <translation>The colour exposure was adjusted more than 100 times. Restart the scanner and open calibration again.</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>您可以尝试通过手动获取相机参数进行标定</source>
        <translation>You can try to calibrate by acquiring the camera parameters manually</translation>
    </message>
    <message>
        <source>手动获取</source>
        <translation>Acquire manually</translation>
    </message>
    <message>
        <source>标定失败</source>
        <translation>Calibration failed</translation>
    </message>
    <message>
        <source>数据处理失败请重新进行校准</source>
        <translation>Data processing failed. Please calibrate again.</translation>
    </message>
    <message>
        <source>重新校准</source>
        <translation>Calibrate again</translation>
    </message>
    <message>
        <source>精度检测合格</source>
        <translation>Precision check passed</translation>
    </message>
    <message>
        <source>QUENDA近景相机精度检测合格，您可以放心使用设备，并点击“完成”返回首页。如需要重新校准设备，请点击“继续标定”。点击“切换到远景相机”可进行远景相机的精度检测。</source>
        <translation>The QUENDA near camera passed the precision check. You can use the device; click "Finish" to return to the start page. To calibrate the device again, click "Continue calibration". Click "Switch camera" to check the far camera.</translation>
    </message>
    <message>
        <source>QUENDA远景相机精度检测合格，您可以放心使用设备，并点击“完成”返回首页。如需要重新校准设备，请点击“继续标定”。</source>
        <translation>The QUENDA far camera passed the precision check. You can use the device; click "Finish" to return to the start page. To calibrate the device again, click "Continue calibration".</translation>
    </message>
    <message>
        <source>设备当前精度检测合格，您可以放心使用设备，并点击“完成”返回首页。如需要校准设备，请点击“继续标定”。</source>
        <translation>The device passed the precision check. You can use it; click "Finish" to return to the start page. To calibrate the device, click "Continue calibration".</translation>
    </message>
    <message>
        <source>上次标定时间</source>
        <translation>Last calibration</translation>
    </message>
    <message>
        <source>继续标定</source>
        <translation>Continue calibration</translation>
    </message>
    <message>
        <source>完成2</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>切换相机</source>
        <translation>Switch camera</translation>
    </message>
    <message>
        <source>请重新检测QUENDA近景相机精度，或手动标定其精度</source>
        <translation>Check the precision of the QUENDA near camera again, or calibrate it manually</translation>
    </message>
    <message>
        <source>请重新检测QUENDA远景相机精度，或手动标定其精度</source>
        <translation>Check the precision of the QUENDA far camera again, or calibrate it manually</translation>
    </message>
    <message>
        <source>标定完成</source>
        <translation>Calibration complete</translation>
    </message>
    <message>
        <source>精度合格，您可保存当前标定结果，若放弃则沿用原扫描仪参数</source>
        <translation>The precision is good. You can save the new result; if you discard it the scanner keeps its former parameters.</translation>
    </message>
    <message>
        <source>放弃</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>保存结果</source>
        <translation>Save result</translation>
    </message>
    <message>
        <source>本次标定结果不合格，请重新校准</source>
        <translation>This calibration failed the check. Please calibrate again.</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>Writing failed</translation>
    </message>
    <message>
        <source>标定结果未能写入扫描仪，您可以重新写入，或退出程序（扫描仪沿用原参数）</source>
        <translation>The calibration result could not be written to the scanner. You can write it again, or quit (the scanner keeps its former parameters).</translation>
    </message>
    <message>
        <source>重新写入</source>
        <translation>Write again</translation>
    </message>
</context>
</TS>
