<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>PerformanceTestingDlg</name>
    <message>
        <source>电脑性能检测</source>
        <translation>Computer performance test</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>检测中...</source>
        <translation>Testing...</translation>
    </message>
    <message>
        <source>预估需要%1秒完成检测</source>
        <translation>The test takes about %1 seconds</translation>
    </message>
    <message>
        <source>优秀：您的电脑可以流畅使用Nalo Scan</source>
        <translation>Excellent: Nalo Scan runs smoothly on your computer</translation>
    </message>
    <message>
        <source>良好：您的电脑可以正常使用Nalo Scan</source>
        <translation>Good: Nalo Scan runs normally on your computer</translation>
    </message>
    <message>
        <source>中等：您的电脑性能中等，使用中可能会卡顿</source>
        <translation>Medium: your computer's performance is average; Nalo Scan may stutter at times</translation>
    </message>
    <message>
        <source>不满足要求：请根据我们推荐的电脑配置再使用软件</source>
        <translation>Below requirements: please use Nalo Scan on a computer with the recommended configuration</translation>
    </message>
    <message>
        <source>未能完成检测：本次结果未保存，请稍后重新检测</source>
        <translation>The test could not be completed: no result was saved. Please run the test again later</translation>
    </message>
</context>
</TS>
