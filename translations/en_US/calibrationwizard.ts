<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CalibWizard</name>
    <message>
        <source>操作示意</source>
        <translation>Demonstration</translation>
    </message>
    <message>
        <source>下一步2</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>不再提示</source>
        <translation>Don&apos;t show again</translation>
    </message>
    <message>
        <source>开始标定</source>
        <translation>Start calibration</translation>
    </message>
    <message>
        <source>开始练习</source>
        <translation>Start practice</translation>
    </message>
    <message>
        <source>练习操作</source>
        <translation>Practice</translation>
    </message>
    <message>
        <source>恭喜练习结束</source>
        <translation>Practice complete</translation>
    </message>
    <message>
        <source>恭喜练习结束，点击开始检测进入精度检测页面</source>
        <translation>Practice complete. Press Start calibration to go on to the precision check.</translation>
    </message>
    <message>
        <source>继续练习</source>
        <translation>Keep practising</translation>
    </message>
    <message>
        <source>获取参数</source>
        <translation>Getting parameters</translation>
    </message>
    <message>
        <source>请按图上指示形状放置标定板</source>
        <translation>Place the calibration board as shown in the picture</translation>
    </message>
    <message>
        <source>请持稳扫描仪至数据采集完成</source>
        <translation>Hold the scanner steady until the data capture is complete</translation>
    </message>
    <message>
        <source>请将扫描仪对准标定板至红色游标出现</source>
        <translation>Point the scanner at the calibration board until the red cursors appear</translation>
    </message>
    <message>
        <source>将三个游标移动至指示位置后练习结束</source>
        <translation>The practice ends when the three cursors are on their marks</translation>
    </message>
</context>
</TS>
