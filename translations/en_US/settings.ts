<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>SettingDialog</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>改变计算加速模式，需要重启软件才能生效</source>
        <translation>A change of the compute acceleration mode takes effect after the program restarts</translation>
    </message>
    <message>
        <source>立即重启</source>
        <translation>Restart now</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>GPU加速</source>
        <translation>GPU acceleration</translation>
    </message>
    <message>
        <source>未找到符合要求的显卡</source>
        <translation>no suitable graphics card found</translation>
    </message>
    <message>
        <source>优秀：您的电脑可以流畅使用Nalo Scan</source>
        <translation>Excellent: your computer runs Nalo Scan smoothly</translation>
    </message>
    <message>
        <source>良好：您的电脑可以正常使用Nalo Scan</source>
        <translation>Good: your computer runs Nalo Scan normally</translation>
    </message>
    <message>
        <source>中等：您的电脑性能中等，使用中可能会卡顿</source>
        <translation>Medium: your computer may stutter at times</translation>
    </message>
    <message>
        <source>不满足要求：请根据我们推荐的电脑配置再使用软件</source>
        <translation>Below requirements: please use a computer with the recommended configuration</translation>
    </message>
    <message>
        <source>最低电脑配置：</source>
        <translation>Minimum computer configuration:</translation>
    </message>
    <message>
        <source>MacOS</source>
        <translation>macOS</translation>
    </message>
    <message>
        <source>处理器：M1 Pro/Max/Ultra</source>
        <translation>Processor: M1 Pro/Max/Ultra</translation>
    </message>
    <message>
        <source>内存：≥16GB</source>
        <translation>Memory: ≥16 GB</translation>
    </message>
    <message>
        <source>Windows</source>
        <translation>Windows</translation>
    </message>
    <message>
        <source>处理器：Intel i7 10700 或 AMD Ryzen7 5800</source>
        <translation>Processor: Intel i7 10700 or AMD Ryzen 7 5800</translation>
    </message>
    <message>
        <source>内存：≥32GB</source>
        <translation>Memory: ≥32 GB</translation>
    </message>
    <message>
        <source>显卡（可选）：NVIDIA GeForce RTX3050(8G)</source>
        <translation>Graphics card (optional): NVIDIA GeForce RTX3050 (8 GB)</translation>
    </message>
    <message>
        <source>检测电脑性能</source>
        <translation>Check computer performance</translation>
    </message>
    <message>
        <source>为确保检测结果的准确性，建议在检测时避免同时进行扫描，并关闭其他应用程序</source>
        <translation>For an accurate result, do not scan during the check and close other applications</translation>
    </message>
    <message>
        <source>开始电脑性能检测</source>
        <translation>Start performance check</translation>
    </message>
    <message>
        <source> 通用</source>
        <translation> General</translation>
    </message>
    <message>
        <source>保存路径</source>
        <translation>Save path</translation>
    </message>
    <message>
        <source>电脑性能检测</source>
        <translation>Performance check</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>语言设置</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>扫描仪M键设置</source>
        <translation>Scanner M key</translation>
    </message>
    <message>
        <source>放大/缩小主视图区：连接扫描仪后，点击 M 键 调整主视图区大小。断开连接后，按 Shift + M 恢复默认视图。
调整曝光/补光亮度：连接扫描仪后，点击 M 键 切换 “+ -” 键 控制深度相机曝光或补光灯亮度。</source>
        <translation>Enlarge/shrink the main view: with the scanner connected, press M to resize the main view. After disconnecting, press Shift + M to restore the default view.
Adjust exposure/fill light: with the scanner connected, press M to switch the “+ -” keys between depth camera exposure and fill light brightness.</translation>
    </message>
    <message>
        <source>放大/缩小主视图</source>
        <translation>Enlarge/shrink the main view</translation>
    </message>
    <message>
        <source>切换深度相机曝光/激光器亮度</source>
        <translation>Switch depth camera exposure/laser brightness</translation>
    </message>
    <message>
        <source>优先更改工程名</source>
        <translation>Name the project first</translation>
    </message>
    <message>
        <source>创建新工程时，优先对工程命名，再进入扫描</source>
        <translation>When creating a project, name it before scanning</translation>
    </message>
    <message>
        <source>计算加速模式</source>
        <translation>Compute acceleration mode</translation>
    </message>
    <message>
        <source>计算加速模式说明</source>
        <translation>Choose whether the CPU or a supported graphics card computes the scan data. A change takes effect after the program restarts.</translation>
    </message>
    <message>
        <source>CPU加速</source>
        <translation>CPU acceleration</translation>
    </message>
    <message>
        <source>启用硬件加速渲染模式</source>
        <translation>Hardware-accelerated rendering</translation>
    </message>
    <message>
        <source>默认启用硬件加速渲染模式，少部分电脑不支持该功能需手动关闭，手动关闭后仅使用CPU渲染（通常速度较慢，对性能要求较高的场景下可能无法提供流畅的体验），如果渲染正常，建议启用硬件加速渲染模式</source>
        <translation>On by default. A few computers do not support it: turn it off there, and only the CPU renders (usually slower; demanding scenes may stutter). Keep it on if rendering works.</translation>
    </message>
    <message>
        <source>默认保存路径</source>
        <translation>Default project folder</translation>
    </message>
    <message>
        <source>截图默认保存路径</source>
        <translation>Default screenshot folder</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>错误提示</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>保存路径没有访问权限，请更换保存路径后保存 </source>
        <translation>No write access to this folder. Please choose another folder. </translation>
    </message>
</context>
<context>
    <name>ScanSettingFiles</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>保存扫描设置参数</source>
        <translation>Save scan settings</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Save failed</translation>
    </message>
    <message>
        <source>扫描设置参数文件无法写入：%1</source>
        <translation>The scan settings file could not be written: %1</translation>
    </message>
    <message>
        <source>当前扫描设置参数已保存</source>
        <translation>Current scan settings saved</translation>
    </message>
    <message>
        <source>导入扫描设置参数</source>
        <translation>Import scan settings</translation>
    </message>
    <message>
        <source>导入成功</source>
        <translation>Imported</translation>
    </message>
    <message>
        <source>导入不成功，仅支持导入同型号配置文件</source>
        <translation>Import failed: only settings files of the same scanner model can be imported</translation>
    </message>
    <message>
        <source>导入不成功，扫描设置参数文件内容无效</source>
        <translation>Import failed: the scan settings file is not valid</translation>
    </message>
</context>
<context>
    <name>Screenshot</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Save failed</translation>
    </message>
    <message>
        <source>截图无法保存到 %1</source>
        <translation>The screenshot could not be saved to %1</translation>
    </message>
    <message>
        <source>截图已保存</source>
        <translation>Screenshot saved</translation>
    </message>
</context>
</TS>
