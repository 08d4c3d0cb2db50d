<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CalibrationScannerModel</name>
    <message>
        <source>未识别到正确的标定板信息，请重新尝试</source>
        <translation>The calibration board information was not recognised. Please try again.</translation>
    </message>
    <message>
        <source>标定板信息已录入成功</source>
        <translation>The calibration board information has been recorded.</translation>
    </message>
</context>
</TS>
